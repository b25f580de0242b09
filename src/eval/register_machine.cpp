// The register machine's handlers, in x86-64 assembly: each does its step on the x87
// stack and jumps to the next instruction's handler.
#include "eval/register_machine.h"

// rdi program, rsi out, rdx bytes; rsi becomes the instruction pointer, r8 out, rcx the
// element's offset. An operator whose right operand is a constant that a double holds
// takes it from memory (addNear ...: st(0) op constant; squareTop: st(0) squared, the
// exponent never pushed). A column read several times is loaded once, at the bottom of the
// stack, and copied from there (copyK pushes st(k)); storeAndDrop then drops it. Subtraction and division take st(1) op st(0) (fsubrp, fdivrp as this
// assembler spells them); a square drops the exponent 2 and multiplies st(0) by itself.
asm(R"(
    .text
    .p2align 4
    .globl xfrmRunRegisters
    .hidden xfrmRunRegisters
    .type xfrmRunRegisters, @function
xfrmRunRegisters:
    mov %rsi, %r8
    xor %ecx, %ecx
    mov %rdi, %rsi
    test %rdx, %rdx
    jz .Lxfrm_done
    jmp *(%rsi)
.Lxfrm_leaf:
    endbr64
    mov 8(%rsi), %rax
    fldt (%rax,%rcx)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_constant:
    endbr64
    mov 8(%rsi), %rax
    fldt (%rax)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_near:
    endbr64
    mov 8(%rsi), %rax
    fldl (%rax)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_add:
    endbr64
    faddp
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_subtract:
    endbr64
    fsubrp
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_multiply:
    endbr64
    fmulp
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_divide:
    endbr64
    fdivrp
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_negate:
    endbr64
    fchs
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_sqrt:
    endbr64
    fsqrt
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_square:
    endbr64
    fstp %st(0)
    fmul %st(0), %st
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_store:
    endbr64
    fstpt (%r8,%rcx)
    add $16, %rcx
    cmp %rdx, %rcx
    jae .Lxfrm_done
    mov %rdi, %rsi
    jmp *(%rsi)
.Lxfrm_store_drop:
    endbr64
    fstpt (%r8,%rcx)
    fstp %st(0)
    add $16, %rcx
    cmp %rdx, %rcx
    jae .Lxfrm_done
    mov %rdi, %rsi
    jmp *(%rsi)
.Lxfrm_add_near:
    endbr64
    mov 8(%rsi), %rax
    faddl (%rax)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_subtract_near:
    endbr64
    mov 8(%rsi), %rax
    fsubl (%rax)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_multiply_near:
    endbr64
    mov 8(%rsi), %rax
    fmull (%rax)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_divide_near:
    endbr64
    mov 8(%rsi), %rax
    fdivl (%rax)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_square_top:
    endbr64
    fmul %st(0), %st
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_absolute:
    endbr64
    fabs
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_copy0:
    endbr64
    fld %st(0)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_copy1:
    endbr64
    fld %st(1)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_copy2:
    endbr64
    fld %st(2)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_copy3:
    endbr64
    fld %st(3)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_copy4:
    endbr64
    fld %st(4)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_copy5:
    endbr64
    fld %st(5)
    add $16, %rsi
    jmp *(%rsi)
.Lxfrm_copy6:
    endbr64
    fld %st(6)
    add $16, %rsi
    jmp *(%rsi)
.irp k,0,1,2,3,4,5,6
.irp op,faddl,fsubl,fmull,fdivl
.Lxfrm_copy\k\()_\op:
    endbr64
    fld %st(\k)
    mov 8(%rsi), %rax
    \op (%rax)
    add $16, %rsi
    jmp *(%rsi)
.endr
.endr
.irp op1,faddl,fsubl,fmull,fdivl
.irp op2,faddl,fsubl,fmull,fdivl
.Lxfrm_pair_\op1\()_\op2:
    endbr64
    mov 8(%rsi), %rax
    \op1 (%rax)
    \op2 8(%rax)
    add $16, %rsi
    jmp *(%rsi)
.endr
.endr
.Lxfrm_done:
    ret
    .size xfrmRunRegisters, .-xfrmRunRegisters
    .section .data.rel.ro,"aw"
    .p2align 3
    .globl xfrmRegisterHandlers
    .hidden xfrmRegisterHandlers
xfrmRegisterHandlers:
    .quad .Lxfrm_leaf, .Lxfrm_constant, .Lxfrm_near, .Lxfrm_add, .Lxfrm_subtract
    .quad .Lxfrm_multiply, .Lxfrm_divide, .Lxfrm_negate, .Lxfrm_sqrt, .Lxfrm_square
    .quad .Lxfrm_store, .Lxfrm_store_drop, .Lxfrm_add_near, .Lxfrm_subtract_near
    .quad .Lxfrm_multiply_near, .Lxfrm_divide_near, .Lxfrm_square_top, .Lxfrm_absolute
    .quad .Lxfrm_copy0, .Lxfrm_copy1, .Lxfrm_copy2
    .quad .Lxfrm_copy3, .Lxfrm_copy4, .Lxfrm_copy5, .Lxfrm_copy6
.irp k,0,1,2,3,4,5,6
.irp op,faddl,fsubl,fmull,fdivl
    .quad .Lxfrm_copy\k\()_\op
.endr
.endr
.irp op1,faddl,fsubl,fmull,fdivl
.irp op2,faddl,fsubl,fmull,fdivl
    .quad .Lxfrm_pair_\op1\()_\op2
.endr
.endr
    .text
)");
