/* linkcheck_main.c: the empty program each lower library is linked whole into, so that a call
   to a library above it fails the build (see CMakeLists.txt). */
int main(void)
{
	return 0;
}
