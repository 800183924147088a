// bench_rounds [-n ROUNDS] [-w WARM] -i TEXT -- NAME PROGRAM ARG... :: NAME PROGRAM ARG... ...
//
// Times whole runs of each command: every round runs each once, the turns
// rotated from round to round so that no command always follows the same
// one, standard input from TEXT, standard output and standard error to
// /dev/null, all with this program's environment. A run's time spans from
// just before posix_spawn to wait4's return. WARM rounds (2) go first,
// untimed. Writes one CSV row per timed run on standard output:
// round,name,ms,user_ms,system_ms,minflt (the resource use of the program
// and of the children it waited for). Ends with status 2 when a command
// cannot start or does not end with status 0.
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

enum { MAX_COMMANDS = 32 };

struct command {
  const char *name;
  char **argv;
};

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static double ms_of(struct timeval t) { return (double)t.tv_sec * 1e3 + (double)t.tv_usec / 1e3; }

static int usage(void) {
  fputs("usage: bench_rounds [-n ROUNDS] [-w WARM] -i TEXT -- NAME PROGRAM ARG... [:: NAME PROGRAM ARG...]...\n", stderr);
  return 2;
}

// Runs one command and, when ROUND is not negative, writes its row.
static int run_timed(const struct command *c, const char *text, int round) {
  int in = open(text, O_RDONLY), null = open("/dev/null", O_WRONLY);
  if (in < 0 || null < 0) {
    perror(text);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, null, 1);
  posix_spawn_file_actions_adddup2(&actions, null, 2);
  pid_t pid;
  int status;
  struct rusage use;
  double start = now_ms();
  int error = posix_spawn(&pid, c->argv[0], &actions, NULL, c->argv, environ);
  if (!error && wait4(pid, &status, 0, &use) < 0) error = 1;
  double end = now_ms();
  posix_spawn_file_actions_destroy(&actions);
  close(in);
  close(null);
  if (error) {
    fprintf(stderr, "bench_rounds: %s: cannot start %s: %s\n", c->name, c->argv[0], strerror(error));
    return 2;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "bench_rounds: %s failed (wait status %#x)\n", c->name, (unsigned)status);
    return 2;
  }
  if (round >= 0)
    printf("%d,%s,%.4f,%.3f,%.3f,%ld\n", round, c->name, end - start, ms_of(use.ru_utime), ms_of(use.ru_stime),
           use.ru_minflt);
  return 0;
}

int main(int argc, char **argv) {
  int rounds = 21, warm = 2, i = 1;
  const char *text = NULL;
  for (; i < argc && strcmp(argv[i], "--"); i++) {
    if (i + 1 == argc) return usage();
    if (!strcmp(argv[i], "-n")) rounds = atoi(argv[++i]);
    else if (!strcmp(argv[i], "-w")) warm = atoi(argv[++i]);
    else if (!strcmp(argv[i], "-i")) text = argv[++i];
    else return usage();
  }
  struct command commands[MAX_COMMANDS];
  int count = 0;
  // Each command is NAME PROGRAM ARG..., up to the next "::".
  for (i++; i < argc; i++) {
    if (count == MAX_COMMANDS || i + 1 >= argc) return usage();
    commands[count] = (struct command){argv[i], &argv[i + 1]};
    for (i += 1; i < argc && strcmp(argv[i], "::"); i++) {}
    if (i < argc) argv[i] = NULL;
    count++;
  }
  if (!text || count == 0 || rounds < 1 || warm < 0) return usage();

  printf("round,name,ms,user_ms,system_ms,minflt\n");
  for (int round = -warm; round < rounds; round++)
    for (int turn = 0; turn < count; turn++) {
      int first = round < 0 ? 0 : round % count;
      if (run_timed(&commands[(first + turn) % count], text, round)) return 2;
    }
  return fflush(stdout) ? 2 : 0;
}
