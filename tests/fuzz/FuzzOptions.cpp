// AddressSanitizer's settings for every harness. Freed memory is held back (poisoned, so a use
// after free is caught) in a quarantine of 16 MB rather than the default 256 MB. A harness frees
// what it allocated for one input before the next (the configuration file's harness about 60 KB),
// so 16 MB still holds what many inputs freed: a use after free within an input, or across the next
// ones, is caught as before. A larger quarantine only makes every allocation land on memory the
// process has not touched for many inputs: out of the cache and, once the allocator has given it
// back, a page fault for every page (64 MB made the configuration harness about a tenth slower than
// 16 MB). ASAN_OPTIONS given to a run still override this.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}
