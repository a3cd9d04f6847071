#include "platform/sys/sha1.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

#include <algorithm>

namespace sys {

std::optional<Sha1Digest> sha1(std::span<const std::uint8_t> data)
{
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(data.data(), static_cast<qsizetype>(data.size())), QCryptographicHash::Sha1);
    Sha1Digest digest{};
    if (static_cast<std::size_t>(hash.size()) != digest.size())
        return std::nullopt;
    std::copy(hash.begin(), hash.end(), digest.begin());
    return digest;
}

}  // namespace sys
