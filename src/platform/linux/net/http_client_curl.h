// The libcurl client of the Linux backend, in the one form tests need beyond
// system_http_client_maker(): certificates checked against the authorities of one PEM file in
// place of the system's trust store, for a test's HTTPS server with an authority of its own.
// Nothing in the programs builds it.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/http_client.h"

namespace qm {

std::unique_ptr<HttpClientMaker> curl_http_client_maker_trusting(
    std::filesystem::path authority_file);

}  // namespace qm
