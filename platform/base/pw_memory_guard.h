/*
 * pw_memory_guard.h - knowing that memory ran out before a library trips over it.
 *
 * The toolkit's libraries (the font configuration, the text engine) do not all check
 * what an allocation gives them: one that fails can end the program with a trap in the
 * middle of a drawing.  A program where nobody can be asked anything (print mode)
 * arms the guard: a stretch of address space is set aside at once, and the program's
 * allocation functions (its own malloc family, which every library of the process
 * calls) hand a failed request here.  The first failure gives the stretch back and the
 * request is made again, so that the library that asked gets its memory and returns;
 * the failure is remembered, and the program's next check (before each drawing call,
 * at each pass of its loop) ends it in its own words.  A failure with nothing left to
 * give back ends the program on the spot, with the same words.
 *
 * A single request of kLargeRequest bytes or more that fails is its caller's to answer
 * (an image of absurd size, a block a reader asks for in one piece): such callers check,
 * and nothing is set off by it.
 */
#ifndef PW_MEMORY_GUARD_H
#define PW_MEMORY_GUARD_H

#include <cstddef>

namespace pw::memory_guard {

constexpr size_t kLargeRequest = size_t(64) << 20;

/* How the program ends once memory ran out: writes its line and ends the process, with
 * what a signal handler may do alone (no allocation, no lock). */
using Ender = void (*)();

/* Sets up to reserve bytes of address space aside (less when the process's limit leaves
 * less room) and remembers ender.  The bytes set aside, 0 when none could be. */
size_t Arm(size_t reserve, Ender ender);

/* Whether Arm ran. */
bool Armed();

/* The program's allocation functions call this when the C library's allocation of
 * asked bytes failed.  True: the set-aside stretch was given back and the request may
 * be made again.  False: the request's failure is its caller's (not armed, or a large
 * request).  Does not return when nothing is left to give back. */
bool OnFailure(size_t asked);

/* Whether an allocation failed since Arm. */
bool Failed();

/* Ends the program through the ender when an allocation failed since Arm. */
void Check();

}  // namespace pw::memory_guard

#endif
