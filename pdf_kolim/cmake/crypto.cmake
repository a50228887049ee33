# Standard security handler, crypto provider and policy, cryptographic inventory.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/crypto/provider.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/crypto/policy.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/crypto/inventory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/crypto/context.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/crypto/saslprep.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/crypto/encrypt_dict.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/crypto/authenticate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/crypto/decrypt.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/crypto/save.cpp
)
target_link_libraries(pdf_kolim PRIVATE OpenSSL::Crypto ICU::uc ICU::data)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/crypto_provider_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/crypto_policy_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/crypto_inventory_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/crypto_security_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/crypto_security_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
