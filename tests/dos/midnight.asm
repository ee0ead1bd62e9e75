; MIDNIGHT.COM, for the tests: sets the BIOS tick count 5 seconds (91 ticks) before midnight
; and stays resident, wrapping the count at midnight as a PC BIOS does (to 0 after 1800AFh,
; with the midnight flag set). DOSBox 0.74 counts on past 1800B0h; other emulators wrap.
        cpu     8086
        org     100h

start:
        jmp     install

old_1ch         dd      0

; INT 1Ch, called by the timer interrupt after the BIOS counted the tick.
tick:
        push    ax
        push    ds
        xor     ax, ax
        mov     ds, ax
        cmp     word [046Eh], 0018h
        jb      .done
        ja      .wrap
        cmp     word [046Ch], 00B0h
        jb      .done
.wrap:
        mov     word [046Ch], 0
        mov     word [046Eh], 0
        mov     byte [0470h], 1
.done:
        pop     ds
        pop     ax
        jmp     far [cs:old_1ch]

install:
        mov     ax, 351Ch
        int     21h
        mov     [old_1ch], bx
        mov     [old_1ch+2], es
        mov     ax, 251Ch
        mov     dx, tick
        int     21h
        xor     ax, ax
        mov     es, ax
        cli
        mov     word [es:046Ch], 00B0h - 91
        mov     word [es:046Eh], 0018h
        sti
        mov     dx, install - start + 100h + 15
        mov     cl, 4
        shr     dx, cl
        mov     ax, 3100h               ; stay resident, errorlevel 0
        int     21h
