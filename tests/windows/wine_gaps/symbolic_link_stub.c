/* Wine gap: CreateSymbolicLinkW reports success and makes nothing, with or without
   SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (Windows makes the link, or refuses with
   ERROR_PRIVILEGE_NOT_HELD for a user who may not). Exit status 0 when the link is there and
   is a reparse point, 1 when the call said yes and no link exists, 2 when it was refused. */
#include <stdio.h>
#include <windows.h>

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

int main(void) {
    wchar_t directory[MAX_PATH], target[MAX_PATH], link[MAX_PATH];
    HANDLE file;
    BOOLEAN made;
    DWORD error, attributes;

    GetTempPathW(MAX_PATH, directory);
    swprintf(target, MAX_PATH, L"%lsqnf-gap-target-%lu.txt", directory, GetCurrentProcessId());
    swprintf(link, MAX_PATH, L"%lsqnf-gap-link-%lu", directory, GetCurrentProcessId());
    file = CreateFileW(target, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    CloseHandle(file);

    made = CreateSymbolicLinkW(link, target, SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    error = GetLastError();
    attributes = GetFileAttributesW(link);
    printf("CreateSymbolicLinkW: %s (error %lu); the link's attributes: %#lx\n",
           made ? "success" : "failure", (unsigned long)error, (unsigned long)attributes);
    DeleteFileW(link);
    DeleteFileW(target);
    if (!made) return 2;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        printf("the call reported success, and there is no link\n");
        return 1;
    }
    return 0;
}
