// AddressSanitizer's settings for every harness. Freed memory is held back (poisoned, so a use
// after free is caught) in a quarantine of 64 MB rather than the default 256 MB: a harness frees
// all it allocated for one input before the next, and with the larger quarantine every allocation
// lands on memory the process has not touched for hundreds of inputs, each page a fault. 64 MB still
// holds what dozens of inputs freed. ASAN_OPTIONS given to a run still override this.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=64";
}
