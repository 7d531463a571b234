#pragma once

#include <memory>

/** The work an editor's pictures need, done only once an editor is asked for: an instance
    whose editor is never opened (a host's scan, an offline render, a session with its windows
    closed) decodes nothing and starts no thread for them.

    Nothing is decoded ahead while a replacement picture source is installed
    (ImageHandler::setSource). */
class InterfacePictures
{
public:
    /** While held, the archive's pictures are decoded on up to three threads of their own,
        largest first, those the default view does not show only when asked for, beside the
        thread that builds an editor; that thread takes what they decoded from the picture
        store, decodes itself what none has begun and waits for what one has in hand. The last
        holder lets go by asking the threads to stop, and waits only for the pictures they have
        in hand. One decoding for the process at a time; null while a replacement source is
        installed. Any thread. */
    static std::shared_ptr<void> decodeAhead (bool withPicturesShownLater = false);

    /** While held, the picture store drops nothing, so that an editor opened later finds what
        an earlier one decoded. Any thread. */
    static std::shared_ptr<void> keep();
};
