// vesk-smbiosgen DESC OUT: writes the SMBIOS image described by DESC to OUT.
#include <cstdio>
#include <string>

#include "smbiosgen.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: vesk-smbiosgen DESC OUT\n");
        return 2;
    }
    std::string error;
    if (!vesk_smbiosgen::build_image_file(argv[1], argv[2], &error)) {
        fprintf(stderr, "vesk-smbiosgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
