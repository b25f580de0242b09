// The register machine of compiled blocks: a whole program run per element with its
// operand stack in the x87 registers, as threaded code (instruction = handler, operand).
// The same operations as the compiled passes, so the same bits and the same flags.
#pragma once

#include <cstddef>
#include <cstdint>

struct RegisterInstruction {
    const void *handler;
    const void *operand; // a leaf's numbers in this block, or a constant
};

// ORDER HANDLERS: the table in register_machine.cpp lists them in this order.
enum class RegisterHandler : uint8_t { leaf, constant, nearConstant, add, subtract, multiply, divide,
                               negate, squareRoot, square, store, storeAndDrop, addNear,
                               subtractNear, multiplyNear, divideNear, squareTop, absolute,
                               copy0 };
constexpr size_t kCopies = 7; // copy0 .. copy6: push st(k)
// After them, 4 x kCopies handlers that push st(k) and apply +, -, *, / with a double
// constant: the resident column's copy and its operator in one step.
constexpr size_t kCopyOperators = size_t(RegisterHandler::copy0) + kCopies;
// After those, 4 x 4 handlers that apply two such operators, with two doubles side by side.
constexpr size_t kNearPairs = kCopyOperators + 4 * kCopies;

extern "C" {
// The handlers' addresses, in the order of RegisterHandler.
extern const void *const xfrmRegisterHandlers[];
// Runs the program once per element, rows 0 .. bytes / 16 - 1, the root into out.
void xfrmRunRegisters(const RegisterInstruction *program, long double *out, uint64_t bytes);
}

