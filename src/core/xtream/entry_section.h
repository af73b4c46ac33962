#pragma once

#include <QArrayData>

#include <cstddef>

class Entry;

// Where the entries of one list being built (a parse, a database read) are placed: a chain of
// large blocks instead of one allocation per entry; on Linux the large blocks ask for 2 MB pages.
// A block is freed when the last entry placed in it and the last copy of such an entry's name
// are gone, so entries outlive their section and their list; one entry kept alone keeps its
// whole block (up to 4 MB). Only the thread that opened a Scope places entries; the blocks'
// counts are atomic, like those of any text.
class EntrySection {
public:
    EntrySection() = default;
    ~EntrySection();
    EntrySection(const EntrySection&) = delete;
    EntrySection& operator=(const EntrySection&) = delete;

    // While alive, entries made on this thread go into `section`.
    class Scope {
    public:
        explicit Scope(EntrySection& section);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        EntrySection* _previous;
    };

private:
    friend class Entry;
    struct Room {
        QArrayData* block;
        char* at;
    };
    // `bytes` on an 8-byte boundary in the open block, for `holders` references to the block.
    Room take(std::size_t bytes, int holders);
    void retire();
    // Outside every section no prefixes are kept for sharing.
    static void forgetPrefixes();

    QArrayData* _block = nullptr;
    char* _next = nullptr;
    char* _end = nullptr;
    int _handed = 0;
    int _opened = 0;
};
