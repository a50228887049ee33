#pragma once
// The provider and policy the security handler consults. Tests swap them for
// the current thread to reach refusal paths that the built-in provider and a
// fixed process policy cannot show.
#include <pdf_kolim/crypto_policy.h>
#include <pdf_kolim/crypto_provider.h>

namespace pdf_kolim::crypto {

const CryptoProvider& provider();
const SecurityPolicy& policy();

class ScopedProviderOverride {
 public:
  explicit ScopedProviderOverride(const CryptoProvider& provider);
  ~ScopedProviderOverride();
  ScopedProviderOverride(const ScopedProviderOverride&) = delete;
  ScopedProviderOverride& operator=(const ScopedProviderOverride&) = delete;

 private:
  const CryptoProvider* previous_;
};

class ScopedPolicyOverride {
 public:
  explicit ScopedPolicyOverride(const SecurityPolicy& policy);
  ~ScopedPolicyOverride();
  ScopedPolicyOverride(const ScopedPolicyOverride&) = delete;
  ScopedPolicyOverride& operator=(const ScopedPolicyOverride&) = delete;

 private:
  const SecurityPolicy* previous_;
};

}  // namespace pdf_kolim::crypto
