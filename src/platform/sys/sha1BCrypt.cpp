#include "platform/sys/sha1.h"

#include <windows.h>

#include <bcrypt.h>

#include <limits>

namespace sys {

namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// An algorithm provider and a hash object, closed in reverse order.
struct Sha1Handles {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Sha1Handles()
    {
        if (hash != nullptr)
            BCryptDestroyHash(hash);
        if (algorithm != nullptr)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

}  // namespace

std::optional<Sha1Digest> sha1(std::span<const std::uint8_t> data)
{
    Sha1Handles handles;
    Sha1Digest digest{};
    // CNG takes the input through a non-const pointer but only reads it.
    auto* input = const_cast<PUCHAR>(data.data());
    if (data.size() > std::numeric_limits<ULONG>::max()
        || !succeeded(BCryptOpenAlgorithmProvider(&handles.algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0))
        || !succeeded(BCryptCreateHash(handles.algorithm, &handles.hash, nullptr, 0, nullptr, 0, 0))
        || !succeeded(BCryptHashData(handles.hash, input, static_cast<ULONG>(data.size()), 0))
        || !succeeded(BCryptFinishHash(handles.hash, digest.data(), static_cast<ULONG>(digest.size()), 0)))
        return std::nullopt;
    return digest;
}

}  // namespace sys
