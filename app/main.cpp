// main.cpp: the entry point of `fire`.
// The script host is not built yet: the program says what the engine has so far and exits.
#include <cstdio>

int main(int argc, char **argv)
{
	std::printf("fire: the foundation library is built (strings, pools, containers, log, maths);\n"
	            "the script host that runs a game folder is not built yet.\n");
	return 0;
}
