; PCB14.COM: a stand-in for PCBoard 14.5 in the tests, run from a node's BOARD.BAT in its node
; directory. It deletes ENDPCB (the node is up), then looks about twice a second at PCBOARD.DAT:
; when line 112 is not 0 and line 113 is the DOS clock's HH:MM, the node leaves for its event as
; PCBoard does: it writes ENDPCB, copies EVENT.SYS to EVENT.BAT and ends with errorlevel 0, for
; BOARD.BAT to run EVENT. A command tail names a file whose appearance ends it with errorlevel 1
; (the end of the night; opened by its name, which finds a file the host made after DOSBox
; started).
        cpu     8086
        org     100h

BUF_MAX equ     8192

start:
        cld
        ; --- the end of the night: the file the command tail names ---
        mov     si, 81h
        mov     di, stop_name
.skip:  lodsb
        cmp     al, ' '
        je      .skip
.name:  cmp     al, 13
        je      .named
        cmp     al, ' '
        je      .named
        stosb
        lodsb
        jmp     .name
.named: mov     byte [di], 0
        cmp     di, stop_name
        je      .no_stop
        mov     byte [have_stop], 1
.no_stop:
        mov     ah, 41h                 ; the node is up
        mov     dx, endpcb
        int     21h

look:
        call    clock_text
        cmp     byte [have_stop], 1
        jne     .board
        mov     ax, 3D00h
        mov     dx, stop_name
        int     21h
        jc      .board
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C01h
        int     21h
.board:
        mov     ax, 3D00h               ; PCBOARD.DAT, by its name
        mov     dx, pcboard
        int     21h
        jc      wait_a_while
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, BUF_MAX - 1
        mov     dx, buf
        int     21h
        pushf
        push    ax
        mov     ah, 3Eh
        int     21h
        pop     cx                      ; bytes read
        popf
        jc      wait_a_while
        ; lines 112 and 113: the starts after 111 and 112 line feeds
        mov     si, buf
        mov     dx, 1                   ; the line SI is in
.scan:  jcxz    wait_a_while
        cmp     dx, 112
        je      .at112
        lodsb
        dec     cx
        cmp     al, 10
        jne     .scan
        inc     dx
        jmp     .scan
.at112:
.blank: lodsb                           ; line 112: its first character that is not a blank
        dec     cx
        jcxz    wait_a_while
        cmp     al, ' '
        je      .blank
        cmp     al, '0'
        je      wait_a_while            ; the event is off
.to113: lodsb
        dec     cx
        jcxz    wait_a_while
        cmp     al, 10
        jne     .to113
        cmp     cx, 5
        jb      wait_a_while
        mov     di, now_text
        mov     cx, 5
        repe    cmpsb
        jne     wait_a_while
        jmp     leave_for_event

wait_a_while:                           ; about half a second, yielding to the host
        mov     ah, 0
        int     1Ah
        mov     bx, dx
.tick:  mov     ax, 1680h
        int     2Fh
        mov     ah, 0
        int     1Ah
        mov     ax, dx
        sub     ax, bx
        cmp     ax, 9
        jb      .tick
        jmp     look

leave_for_event:
        mov     dx, endpcb
        mov     si, down
        mov     cx, down_len
        call    write_file
        mov     ax, 3D00h
        mov     dx, eventsys
        int     21h
        jc      .done
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, BUF_MAX - 1
        mov     dx, buf
        int     21h
        push    ax
        mov     ah, 3Eh
        int     21h
        pop     cx
        mov     dx, eventbat
        mov     si, buf
        call    write_file
.done:  mov     ax, 4C00h
        int     21h

; write_file: the file named at DX made anew with CX bytes from SI.
write_file:
        push    cx
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        pop     cx
        jc      .end
        mov     bx, ax
        mov     dx, si
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.end:   ret

; clock_text: now_text = the DOS clock's "HH:MM".
clock_text:
        mov     ah, 2Ch
        int     21h
        mov     al, ch
        aam
        add     ax, 3030h
        mov     [now_text], ah
        mov     [now_text+1], al
        mov     al, cl
        aam
        add     ax, 3030h
        mov     [now_text+3], ah
        mov     [now_text+4], al
        ret

pcboard     db  'PCBOARD.DAT', 0
eventsys    db  'EVENT.SYS', 0
eventbat    db  'EVENT.BAT', 0
endpcb      db  'ENDPCB', 0
down        db  'down', 13, 10
down_len    equ $ - down
now_text    db  '00:00'
have_stop   db  0
stop_name   times 128 db 0
buf:
