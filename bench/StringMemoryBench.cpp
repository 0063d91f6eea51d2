// Peak memory of reading one large String answer: the body as the HTTP layer holds it,
// then the String read from it. Prints the payload, the peak above the start and the
// ratio.
#include "HTTPStreams.h"
#include "PeakMemory.h"

#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    const qint32 payload = argc > 1 ? std::atoi(argv[1]) : Zelkan::MaxStringSize;
    const long before = maxRssKiB();
    {
        Zelkan::TResponseStream response;
        QByteArray &body = response.ReceiveStream();
        body.resize(1 + 4 + payload);
        body[0] = '\1';
        qToLittleEndian(payload, body.data() + 1);
        std::memset(body.data() + 5, 'a', static_cast<size_t>(payload));
        response.StartRead();
        const QString text = response.ReadString();
        if (text.size() != payload)
            return 1;
    }
    const double peak = double(maxRssKiB() - before) * 1024.0;
    std::printf("payload_bytes %d\npeak_bytes %.0f\nratio %.2f\n", payload, peak, peak / payload);
    return 0;
}
