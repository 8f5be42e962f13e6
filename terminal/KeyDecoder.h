// Turns the bytes a terminal sends for key presses into PC keys: a table of the terminal's own key
// sequences, a parser for the common parameterised escape sequences it lacks, Esc versus Alt with a
// key, control bytes and typed characters (UTF-8 or ISO-8859-1) in code page 437. No input or output:
// bytes come in with the time they arrived, keys go out.
#pragma once

#include "console/Keys.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KeyDecoder {
public:
    // One key of the terminal's table: the bytes it sends and the PC key they stand for. The bytes are
    // only looked at while the decoder is made.
    struct Binding {
        std::string_view sequence;
        PcKey key;
    };
    // Modifier bits as the parameterised sequences count them (parameter minus 1).
    enum Modifier : unsigned { SHIFT = 1, ALT = 2, CTRL = 4, META = 8 };
    enum class EditingKey { Up, Down, Right, Left, Home, End, PageUp, PageDown, Insert, Delete };

    // How long a lone Esc waits for the rest of a sequence, in milliseconds, unless told otherwise.
    static constexpr int ESC_TIMEOUT_MS = 50;

    // `table` holds sequences that start with Esc (others are ignored: control bytes have fixed meanings;
    // of two bindings with the same sequence the first counts); `utf8` says whether typed characters come
    // as UTF-8 rather than ISO-8859-1 bytes; a lone Esc waits `escapeTimeoutMs` for the rest of a
    // sequence.
    KeyDecoder(const std::vector<Binding> &table, bool utf8, int escapeTimeoutMs = ESC_TIMEOUT_MS);

    // Takes bytes that arrived at `nowMs` and appends the keys they complete to `out`.
    void feed(std::string_view bytes, std::int64_t nowMs, std::vector<PcKey> &out);
    // Resolves a partial sequence that has waited the Esc timeout: a lone Esc becomes the Esc key.
    void flushTimeouts(std::int64_t nowMs, std::vector<PcKey> &out);
    // Milliseconds until flushTimeouts has work (0 when it has now), -1 when nothing is waiting.
    int msUntilTimeout(std::int64_t nowMs) const;
    // Drops a partial sequence (typed-ahead keys are being thrown away).
    void reset() { pending_.clear(); }
    bool pending() const { return !pending_.empty(); }

    // The PC key of an arrow or editing key with Shift/Ctrl/Alt (Alt wins over Ctrl, Ctrl over Shift).
    static PcKey editingKey(EditingKey key, unsigned modifiers);
    // The PC key of F1-F12 with Shift/Ctrl/Alt.
    static PcKey functionKey(int number, unsigned modifiers);

private:
    // What the front of the input is: `length` bytes (0: not complete yet) and the key, if it is one.
    struct Decoded {
        std::size_t length = 0;
        std::optional<PcKey> key;
    };

    // The table's longest sequence at the front of some bytes: its length (0: none) and key, and
    // whether a longer sequence starts with all of the bytes.
    struct Match {
        std::size_t length = 0;
        PcKey key;
        bool longerPossible = false;
    };

    Match matchTable(std::string_view bytes) const;
    void decodePending(bool timedOut, std::vector<PcKey> &out);
    Decoded decodeFront(std::string_view bytes, bool timedOut) const;
    Decoded decodeEscape(std::string_view bytes, bool timedOut) const;
    Decoded decodeUtf8(std::string_view bytes, bool timedOut) const;

    std::vector<std::pair<std::string, PcKey>> table_; // the sequences that start with Esc, in order
    bool utf8_;
    int escapeTimeoutMs_;
    std::string pending_;         // bytes of a sequence or character not complete yet
    std::int64_t lastByteMs_ = 0; // when the last of them arrived
};
