/* A version manager's shim as such tools ship one: an executable that runs the Java its setting
 * names (one line, the path of a java), with the same arguments. The setting's path is given at
 * compile time as SHIM_SETTING. With SHIM_VERSIONS (a folder) a pin file ".java-version" found
 * walking up from the working folder wins: its line names the version, SHIM_VERSIONS/<it>/bin/java.
 * With SHIM_RELAY the Java runs as its child and the shim waits and passes on its exit, as a shim
 * that relays signals and exit codes does; without it the shim becomes the Java. */
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static int read_line(const char *file, char *line, size_t size) {
    FILE *in = fopen(file, "r");
    if (!in) return 0;
    int ok = fgets(line, (int)size, in) != NULL;
    fclose(in);
    line[strcspn(line, "\n")] = '\0';
    return ok;
}

/* The pinned java, walking up from the working folder; 0 when no pin is found. */
static int pinned_java(char *java, size_t size) {
#ifdef SHIM_VERSIONS
    char folder[PATH_MAX], pin[PATH_MAX + 32], version[256];
    if (!getcwd(folder, sizeof folder)) return 0;
    for (;;) {
        snprintf(pin, sizeof pin, "%s/.java-version", folder);
        if (read_line(pin, version, sizeof version)) {
            snprintf(java, size, "%s/%s/bin/java", SHIM_VERSIONS, version);
            return 1;
        }
        char *slash = strrchr(folder, '/');
        if (!slash || slash == folder) {
            if (strcmp(folder, "/") == 0) return 0;
            strcpy(folder, "/");
        } else {
            *slash = '\0';
        }
    }
#else
    (void)java;
    (void)size;
    return 0;
#endif
}

int main(int argc, char **argv) {
    char java[PATH_MAX + 300];
    if (!pinned_java(java, sizeof java) && !read_line(SHIM_SETTING, java, sizeof java)) return 97;
    argv[0] = java;
    (void)argc;
#ifdef SHIM_RELAY
    pid_t child = fork();
    if (child < 0) return 95;
    if (child == 0) {
        execv(java, argv);
        _exit(96);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    if (WIFSIGNALED(status)) raise(WTERMSIG(status));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
#else
    execv(java, argv);
    return 96;
#endif
}
