#pragma once

#include <memory>

/** The image archive's pictures decoded ahead of the editors: on up to three threads of their
    own, started when the first instance of the process has been made, largest pictures first,
    and kept in the picture store while any instance exists. An editor then takes what it shows
    from the store; a picture not decoded yet it decodes itself, or waits for the one a thread
    has in hand.

    Nothing is decoded ahead while a replacement picture source is installed
    (ImageHandler::setSource). */
class InterfacePictures
{
public:
    /** Held by every instance. The first starts the decoding; the last stops it by asking,
        waits for the picture in hand, and lets the store drop what nothing else holds. Null
        while preloading is off. Any thread. */
    static std::shared_ptr<void> retain();

    /** Off: every picture is decoded when an editor first asks for it, and the store drops
        what went unused for a few seconds, as before there was a preload (benchmarks compare
        the two). Takes effect for instances made afterwards. */
    static void setPreloading (bool shouldPreload);
};
