#pragma once

#include "sandbox/SelfSignedCertificate.h"

namespace quillet::testing {

using TestCertificate = sandbox::SelfSignedCertificate;

} // namespace quillet::testing
