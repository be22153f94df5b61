/*
 * Decodes a packed save file with norvak's C API.
 *
 *     decode_save INPUT OUTPUT [LIMIT_MIB]
 *
 * Refuses content over LIMIT_MIB mebibytes (64 unless given) before spending the memory,
 * and tells a file that can not be read from one that can not be decoded.
 * Exit status: 0 when decoded, 1 on failure, 2 on bad usage.
 */
#include <stdio.h>
#include <stdlib.h>

#include <norvak/norvak.h>

/* The whole file in a malloc'd buffer; NULL with a message when it can not be read. */
static uint8_t* read_file(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    uint8_t* bytes = NULL;
    size_t capacity = 0;
    *size = 0;
    if (file == NULL) {
        fprintf(stderr, "%s: can not open it\n", path);
        return NULL;
    }
    for (;;) {
        if (*size == capacity) {
            uint8_t* larger;
            capacity = capacity == 0 ? 65536 : capacity * 2;
            larger = realloc(bytes, capacity);
            if (larger == NULL) {
                fprintf(stderr, "%s: not enough memory to read it\n", path);
                break;
            }
            bytes = larger;
        }
        *size += fread(bytes + *size, 1, capacity - *size, file);
        if (*size < capacity) {
            if (ferror(file)) {
                fprintf(stderr, "%s: can not read it\n", path);
                break;
            }
            fclose(file);
            return bytes;
        }
    }
    free(bytes);
    fclose(file);
    return NULL;
}

int main(int argc, char** argv) {
    size_t limit = (size_t)64 << 20;
    size_t stream_size = 0;
    size_t content_size = 0;
    uint8_t* stream;
    uint8_t* content = NULL;
    norvak_status status;
    FILE* output;
    int written;

    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: decode_save INPUT OUTPUT [LIMIT_MIB]\n");
        return 2;
    }
    if (argc == 4) limit = (size_t)strtoul(argv[3], NULL, 10) << 20;
    /* A library older than these headers may lack what they declare. */
    if (norvak_version_number() < NORVAK_VERSION_NUMBER) {
        fprintf(stderr, "libnorvak %s is older than its headers (%s)\n", norvak_version(), NORVAK_VERSION_STRING);
        return 1;
    }

    stream = read_file(argv[1], &stream_size);
    if (stream == NULL) return 1;
    status = norvak_decode_alloc_max(stream, stream_size, limit, &content, &content_size);
    if (status != NORVAK_OK) {
        /* The reason names the size the header claims, e.g. "it ends before all 1000 bytes are decoded". */
        char reason[128];
        size_t claimed = 0;
        norvak_content_size(stream, stream_size, &claimed);
        norvak_damage_text(status, claimed, reason, sizeof reason);
        if (status == NORVAK_ERROR_CONTENT_OVER_LIMIT)
            fprintf(stderr, "%s: its %lu bytes of content are over the limit of %lu\n", argv[1], (unsigned long)claimed,
                    (unsigned long)limit);
        else
            fprintf(stderr, "%s can not be decoded: %s\n", argv[1], reason);
        free(stream);
        return 1;
    }
    free(stream);

    output = fopen(argv[2], "wb");
    written = output != NULL && fwrite(content, 1, content_size, output) == content_size;
    if (output != NULL && fclose(output) != 0) written = 0;
    norvak_free(content);
    if (!written) {
        fprintf(stderr, "%s: can not write it\n", argv[2]);
        return 1;
    }
    printf("%s: %lu packed bytes decoded to %lu bytes in %s\n", argv[1], (unsigned long)stream_size,
           (unsigned long)content_size, argv[2]);
    return 0;
}
