// x265 binds every thread of its pools to all the processors of a NUMA node
// through libnuma, which widens the set the program was given (taskset, a
// container's or a batch system's processors) to the whole machine. This
// definition is exported from each of our programs (binding/CMakeLists.txt),
// so the dynamic linker finds it before libnuma's: a pool's thread keeps the
// processors of the thread that started it, and so stays inside the set.
struct bitmask;

extern "C" int numa_run_on_node_mask(struct bitmask* /*nodes*/) { return 0; }
