/* A user library without a version entry. */
int plugin_twice(int a) { return 2 * a; }
