/* Stands in for the update program in the Windows tests: writes how Windows was asked to
   show it and where it ran from into "started.txt" beside itself, then ends. */
#include <stdio.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)commandLine;
    STARTUPINFOW startup;
    GetStartupInfoW(&startup);

    wchar_t program[MAX_PATH];
    GetModuleFileNameW(NULL, program, MAX_PATH);
    wchar_t record[MAX_PATH + 16];
    wcscpy(record, program);
    wchar_t *name = wcsrchr(record, L'\\');
    wcscpy(name ? name + 1 : record, L"started.txt");

    FILE *out = _wfopen(record, L"w");
    if (!out)
        return 1;
    fprintf(out, "show=%d\nuses_show_window=%d\nprogram=%ls\n", show,
            (startup.dwFlags & STARTF_USESHOWWINDOW) != 0, program);
    fclose(out);
    return 0;
}
