// The text scan of XMLParser::FastText_, written over a vector type `V` of `V::kBytes` bytes.
// xml_parser_rules.cpp includes this file once per instruction set, inside a namespace of its
// own that defines `V` and TEXT_SCAN (the functions' target attribute).
//
// The text from `p` up to the first byte that ends it, its white space runs collapsed to one
// blank: widened into `block` (kTextBlock characters and kTextSlack more) from scan.out on, and
// the block appended to `value` whenever it fills. Returns where the scan stopped. `bytes` has
// V::kBytes + 1 readable bytes past `end` (the buffer's slack): the bytes there are written to
// the block but never counted, and stop the run.
TEXT_SCAN std::size_t ScanText(const unsigned char* bytes, std::size_t p, std::size_t end, bool utf8,
                               wchar_t* block, std::wstring& value, TextScan& scan) {
    constexpr unsigned kBytes = V::kBytes;
    constexpr unsigned kAll = V::kAll;
    const std::size_t from = p;
    wchar_t* out = scan.out;
    int lines = 0;
    unsigned ampersands = 0;
    for (;;) {
        if (out >= block + kTextBlock) {
            value.append(block, static_cast<std::size_t>(out - block));
            out = block;
        }
        const typename V::T v = V::load(bytes + p);
        const typename V::T next = V::load(bytes + p + 1);
        V::widen(bytes + p, out);
        unsigned stop = V::stops(v, next, utf8);
        const std::size_t left = end - p;
        if (left < kBytes)
            stop |= (kAll << left) & kAll;  // the bytes past the end
        const unsigned amps = V::equal(v, '&');
        if (!stop) {
            ampersands |= amps;
            p += kBytes;
            out += kBytes;
            continue;
        }
        const unsigned at = static_cast<unsigned>(__builtin_ctz(stop));
        const unsigned before = (1u << at) - 1;
        ampersands |= amps & before;
        p += at;
        out += at;
        if (p >= end || !IsWhiteByte(bytes[p])) {
            // A lone blank just before the end of the run was taken as it is: it becomes a
            // blank only if more text follows.
            if (p > from && bytes[p - 1] == ' ') {
                if (out > block)
                    --out;
                else
                    value.pop_back();
                scan.trailing_space = true;
            }
            break;
        }
        // The run of white space: within the bytes where it ends there (the line feed and the
        // indentation of a line of prose), byte by byte past them.
        unsigned beyond = ~V::white(v) & ~before & kAll;
        if (left < kBytes)
            beyond |= (kAll << left) & kAll;
        const unsigned run_end = beyond ? static_cast<unsigned>(__builtin_ctz(beyond)) : kBytes;
        const unsigned in_run = static_cast<unsigned>((std::uint64_t{1} << run_end) - 1) & ~before;
        for (unsigned feeds = V::equal(v, '\n') & in_run; feeds; feeds &= feeds - 1)
            ++lines;
        p += run_end - at;
        while (p < end && IsWhiteByte(bytes[p])) {
            lines += bytes[p] == '\n';
            ++p;
        }
        if (p >= end || !detail::IsTextByte(bytes[p], utf8)) {
            scan.trailing_space = true;
            break;
        }
        *out++ = L' ';
    }
    scan.out = out;
    scan.lines += lines;
    scan.ampersand = scan.ampersand || ampersands != 0;
    return p;
}
