#pragma once

// The tests' HTTP(S) server is the one the protocol sandboxes run on.
#include "sandbox/LocalHttpServer.h"
#include "support/TestCertificate.h"

namespace quillet::testing {

using sandbox::HttpRequest;
using sandbox::HttpResponse;
using TestHttpServer = sandbox::LocalHttpServer;

} // namespace quillet::testing
