/*
 * Resolves the crypto provider and policy for the calling thread: an override set on that thread
 * wins, and a null pointer falls through to the active one. Each override saves the pointer it
 * replaces, so nested overrides must end in reverse order, and the object passed in must outlive
 * its override.
 */
#include "crypto/context.h"

namespace pdf_kolim::crypto {

namespace {
thread_local const CryptoProvider* t_provider = nullptr;
thread_local const SecurityPolicy* t_policy = nullptr;
}  // namespace

const CryptoProvider& provider() { return t_provider ? *t_provider : active_provider(); }
const SecurityPolicy& policy() { return t_policy ? *t_policy : active_policy(); }

ScopedProviderOverride::ScopedProviderOverride(const CryptoProvider& provider) : previous_(t_provider) {
  t_provider = &provider;
}
ScopedProviderOverride::~ScopedProviderOverride() { t_provider = previous_; }

ScopedPolicyOverride::ScopedPolicyOverride(const SecurityPolicy& policy) : previous_(t_policy) { t_policy = &policy; }
ScopedPolicyOverride::~ScopedPolicyOverride() { t_policy = previous_; }

}  // namespace pdf_kolim::crypto
