// app_sortbench.h: the sort benchmark behind the script function _Test.
// Application shell.
#pragma once

// Sorts 49 random numbers (the shared generator) with several algorithms and logs, through
// S_ConsolePrintfI, the pass, count, time and time per element of each; a misordered result
// logs "SORT BUG" / "SELECT BUG". Main thread.
void APP_SortBenchmark();
