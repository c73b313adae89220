// app_shell.cpp: the shell request, run through the desktop's opener.
// Application shell. The opener is started in a grandchild process so that nothing waits for
// it and no zombie is left; a pipe closed on exec tells whether the program could be started.
#include "app/app_shell.h"
#include "base/T_string.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

char16_t g_shellRequest[APP_SHELL_REQUEST_MAX] = {};

static APP_ShellRunner s_runner = nullptr;

void APP_SetShellRunner(APP_ShellRunner runner)
{
	s_runner = runner;
}

void APP_SetShellRequest(const char16_t *text)
{
	size_t n = text ? SYS_StrLenW(text) : 0;
	if (n > APP_SHELL_REQUEST_MAX - 1)
		n = APP_SHELL_REQUEST_MAX - 1;
	if (n)
		memcpy(g_shellRequest, text, n * sizeof(char16_t));
	g_shellRequest[n] = 0;
}

// GAP: ShellExecute's "open" verb is the desktop's opener here.
static bool RunOpener(const char *request)
{
	const char *program = getenv("FIRE_SHELL_OPEN");
	if (!program || !*program)
		program = "xdg-open";
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return false;
	const pid_t child = fork();
	if (child < 0) {
		close(fds[0]);
		close(fds[1]);
		return false;
	}
	if (child == 0) {
		close(fds[0]);
		if (fork() == 0) {
			setsid();
			execlp(program, program, request, (char *)nullptr);
			const int err = errno;
			(void)!write(fds[1], &err, sizeof err);
			_exit(127);
		}
		_exit(0);
	}
	close(fds[1]);
	int status = 0;
	waitpid(child, &status, 0);
	int err = 0;
	ssize_t got;
	do
		got = read(fds[0], &err, sizeof err);
	while (got < 0 && errno == EINTR);
	close(fds[0]);
	return got == 0; // closed by the exec: the opener runs
}

void APP_RunShellRequest()
{
	if (SYS_StrLenW(g_shellRequest) < 4)
		return;
	const TCString request(g_shellRequest);
	const char *text = request.Str() ? request.Str() : "";
	const bool ok = s_runner ? s_runner(text) : RunOpener(text);
	if (ok)
		S_ConsolePrintf("se:OK\n");
	else
		S_ConsolePrintfE("se:ERR\n");
}
