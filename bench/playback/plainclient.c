/* The plain client the network play is measured against: one connection to a recorder, the login,
 * one channel enabled, then each chunk of the first file asked for by position and its answer read
 * whole (the answer sizes given in a file, one decimal number a line), nothing looked at.
 * Usage: plainclient HOST PORT CHANNEL SIZES-FILE */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int writeAll(int fd, const char* bytes, size_t n)
{
    while (n > 0) {
        const ssize_t done = write(fd, bytes, n);
        if (done <= 0)
            return -1;
        bytes += done;
        n -= (size_t)done;
    }
    return 0;
}

static int readExactly(int fd, char* buffer, size_t room, long long n)
{
    while (n > 0) {
        const ssize_t got = read(fd, buffer, n < (long long)room ? (size_t)n : room);
        if (got <= 0)
            return -1;
        n -= got;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    FILE* sizes = fopen(argv[4], "r");
    if (!sizes)
        return 2;
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)atoi(argv[2]));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || inet_pton(AF_INET, argv[1], &address.sin_addr) != 1 ||
        connect(fd, (struct sockaddr*)&address, sizeof address) != 0)
        return 1;
    static char buffer[1 << 20];
    const char login[] = "\x02LOGIN=admin\r\nPASS=x\r\n";
    if (writeAll(fd, login, sizeof login - 1) != 0 || readExactly(fd, buffer, sizeof buffer, 27) != 0)
        return 1;
    char line[64];
    snprintf(line, sizeof line, "DISABLE_ALL\r\nENABLE_%02X\r\n", atoi(argv[3]) & 0xFF);
    if (writeAll(fd, line, strlen(line)) != 0)
        return 1;
    long long size = 0;
    for (unsigned chunk = 0; fscanf(sizes, "%lld", &size) == 1; ++chunk) {
        snprintf(line, sizeof line, "GET_INDEX_%08X%08X\r\n", 1u, chunk);
        if (writeAll(fd, line, strlen(line)) != 0 || readExactly(fd, buffer, sizeof buffer, size) != 0)
            return 1;
    }
    fclose(sizes);
    close(fd);
    return 0;
}
