; EVTFIND.COM: reads a PCBoard 15 EVENT.DAT by its layout, as PCBoard does, and prints the
; active record whose batch base name is given.  EVTFIND C:\PCB\EVENT.DAT CRONL001
; Layout: a 16-bit count E, ceil(E/8) bytes of active flags (record 0 in the lowest bit),
; then E records of 33 bytes: mode, OS/2, node (2), days, begin "HH:MM", end "HH:MM",
; date "MM-DD-YY", batch base name NUL padded (10).
; Errorlevel 0 and "FOUND record N: mode begin-end date", 1 "NOT FOUND", 2 "CANNOT READ".
        cpu 8086
        org 100h

start:  cld
        mov si, 81h
        call skip_blanks
        mov dx, si              ; the file's name
.path:  lodsb
        cmp al, ' '
        ja .path
        mov byte [si-1], 0
        cmp al, 13
        je cannot               ; no batch name given
        push dx
        call skip_blanks
        mov di, want
        mov cx, 8
.name:  lodsb
        cmp al, ' '
        jbe .named
        stosb
        loop .name
.named: pop dx
        mov ax, 3D00h           ; open for reading
        int 21h
        jc cannot
        mov [handle], ax
        mov dx, count
        mov cx, 2
        call read
        mov cx, [count]
        cmp cx, 64
        ja cannot
        add cx, 7
        shr cx, 1
        shr cx, 1
        shr cx, 1
        mov dx, flags
        call read
        xor bp, bp              ; the record number, from 0
.rec:   cmp bp, [count]
        jae notfound
        mov dx, rec
        mov cx, 33
        call read
        mov bx, bp
        mov cl, 3
        shr bx, cl
        mov al, [flags+bx]
        mov cx, bp
        and cl, 7
        shr al, cl
        test al, 1
        jz .next
        mov si, rec+23
        mov di, want
        mov cx, 10
        repe cmpsb
        je found
.next:  inc bp
        jmp .rec

found:  mov dx, t_found
        mov cx, t_found_len
        call print
        mov ax, bp
        inc ax
        mov bl, 10
        div bl                  ; al tens, ah units
        add ax, 3030h
        mov [digits], ax
        mov dx, digits
        mov cx, 2
        call print
        mov dx, t_colon
        mov cx, 2
        call print
        mov dx, rec             ; the mode
        mov cx, 1
        call print
        mov dx, t_blank
        mov cx, 1
        call print
        mov dx, rec+5           ; begin
        mov cx, 5
        call print
        mov dx, t_dash
        mov cx, 1
        call print
        mov dx, rec+10          ; end
        mov cx, 5
        call print
        mov dx, t_blank
        mov cx, 1
        call print
        mov dx, rec+15          ; date
        mov cx, 8
        call print
        mov dx, t_crlf
        mov cx, 2
        call print
        mov ax, 4C00h
        int 21h

notfound:
        mov dx, t_notfound
        mov cx, t_notfound_len
        call print
        mov ax, 4C01h
        int 21h

cannot: mov dx, t_cannot
        mov cx, t_cannot_len
        call print
        mov ax, 4C02h
        int 21h

; read CX bytes to DX; all of them or CANNOT READ.
read:   mov ah, 3Fh
        mov bx, [handle]
        push cx
        int 21h
        pop cx
        jc cannot
        cmp ax, cx
        jne cannot
        ret

print:  mov ah, 40h
        mov bx, 1
        int 21h
        ret

skip_blanks:
        cmp byte [si], ' '
        jne .done
        inc si
        jmp skip_blanks
.done:  ret

t_found db 'FOUND record '
t_found_len equ $ - t_found
t_notfound db 'NOT FOUND', 13, 10
t_notfound_len equ $ - t_notfound
t_cannot db 'CANNOT READ', 13, 10
t_cannot_len equ $ - t_cannot
t_colon db ': '
t_blank db ' '
t_dash db '-'
t_crlf db 13, 10
handle dw 0
count dw 0
digits dw 0
want times 10 db 0
flags times 8 db 0
rec times 33 db 0
