#ifndef VARQUIL_BASE_QUOTE_H_
#define VARQUIL_BASE_QUOTE_H_

#include <string>
#include <string_view>

namespace varquil {

// The text in double quotes. Inside, '"' and '\' are escaped with a
// backslash, control characters become \a \b \f \n \r \t \v or \xNN,
// invisible Unicode characters become \uNNNN, and every byte that is not
// part of valid UTF-8 becomes \xNN. Everything else is copied as it is.
std::string QuoteText(std::string_view text);

// One character (one UTF-8 sequence, or one stray byte) in single quotes,
// escaped like QuoteText except that '\'' is escaped instead of '"'.
std::string QuoteLetter(std::string_view letter);

// The length in bytes of the UTF-8 sequence at the start of `text`: 1 to 4
// for a valid sequence, 1 for a byte that does not start one, 0 for an
// empty text.
std::size_t Utf8SequenceLength(std::string_view text);

}  // namespace varquil

#endif  // VARQUIL_BASE_QUOTE_H_
