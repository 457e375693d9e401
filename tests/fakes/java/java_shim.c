/* A version manager's shim as such tools ship one: an executable that runs the Java its setting
 * names (one line, the path of a java), with the same arguments. The setting's path is given at
 * compile time as SHIM_SETTING. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
    char java[4096];
    FILE *setting = fopen(SHIM_SETTING, "r");
    if (!setting || !fgets(java, sizeof java, setting)) return 97;
    fclose(setting);
    java[strcspn(java, "\n")] = '\0';
    argv[0] = java;
    (void)argc;
    execv(java, argv);
    return 96;
}
