/*
 * cp_mem_hook.h - the tests' allocation-failure hook: the Nth allocation through
 * cp_malloc or cp_realloc from now on fails, so a test can walk every failure path
 * of an entry point (N = 1, 2, ... until the entry no longer meets a failure).
 * Not exported; the tests reach it through the core's static library.
 */
#ifndef CP_MEM_HOOK_H
#define CP_MEM_HOOK_H

#include <cstddef>
#include <cstdint>

/* Make the nth allocation from now fail (1: the next one) and clear cp_mem_failed;
 * 0 turns the hook off.  Only that one allocation fails. */
void cp_mem_fail_nth(uint32_t n);
/* Whether the allocation chosen by cp_mem_fail_nth has failed. */
bool cp_mem_failed(void);
/* The hook's countdown word (0 while the hook is off), for the arenas' inline cut, which
 * leaves every cut to the counting call while it is not 0. */
const uint32_t *cp_mem_fail_countdown(void);
/* Count one allocation; true when it is the one to fail.  The allocator calls it, and
 * a test's own operator new may call it so that standard containers fail too. */
bool cp_mem_count_allocation(void);
/* Fill every block an arena takes from now on with byte, so that a record someone
 * forgets to write shows; -1: as the build does by itself (a pattern in the builds with
 * asserts, else the memory as the heap or the kernel gives it). */
void cp_arena_fill_new_blocks(int byte);
/* The bytes the arenas hold in blocks mapped on their own, which the C library's heap
 * figures (mallinfo2) do not count: what the tests and benchmarks add to those. */
size_t cp_arena_mapped_bytes(void);
/* The bytes of mapped blocks kept, their arenas gone, for the next arenas to take
 * (counted in neither figure, as the C library's free memory is not). */
size_t cp_arena_parked_bytes(void);

#endif
