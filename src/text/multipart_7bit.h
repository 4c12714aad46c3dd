// A multipart body carried whole (a forwarded mail) made fit for a server
// that takes 7-bit text only: every part whose text is 8-bit goes
// quoted-printable instead, nested multiparts included, the rest unchanged.
#pragma once

#include <string>
#include <string_view>

namespace rorur {

// `body` is the multipart entity's body (CR LF line ends) and `boundary` the
// boundary of its Content-Type. A part of a type that allows no other
// encoding (message/*) keeps its 8-bit text, as do parts nested too deep.
std::string MultipartSevenBit(std::string_view body, std::string_view boundary);

}  // namespace rorur
