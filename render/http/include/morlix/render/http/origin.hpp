#pragma once
// Which pages may change something through the job API. A browser names the page behind every
// state-changing request in Origin; a deployment names the studio's public origin(s), and a
// local service without them trusts only pages served from the address it was reached at.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/result.hpp"

namespace morlix::render::http {

// "scheme://host[:port]" as a browser serialises it: lower case, the scheme's default port
// left out, no path. Refuses anything else, with a sentence for the operator.
Result<std::string> parse_origin(std::string_view text);

struct OriginRule {
  // Exactly these origins (as parse_origin returns them) when not empty.
  std::vector<std::string> public_origins;
  // The host the service listens on: its name is trusted like an address by the local rule.
  std::string listen_host;
};

// Whether a state-changing request may go on. No Origin: not a browser acting for someone
// else (the command line, scripts). Without public origins: an "http" Origin whose authority
// is the request's Host, and that Host is an address, "localhost" or the listen host; a name
// anyone's DNS could point here (the rebinding shape) is refused.
bool origin_allowed(const OriginRule& rule, std::optional<std::string_view> origin,
                    std::string_view host);

}  // namespace morlix::render::http
