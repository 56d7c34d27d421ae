#pragma once

#include "DeviceTexts.h"

namespace zentor
{

/** What an upload session tells the one who runs it, on the thread that runs it. */
class UploadObserver
{
public:
    virtual ~UploadObserver() = default;

    /** The stage the session has reached (its text for the status line: uploadStageText). */
    virtual void uploadStageReached (UploadStage stage) = 0;

    /** How far the session is. After the last block of an image that is not a whole number of
        blocks, `done` lies beyond `total`. */
    virtual void uploadProgressed (int done, int total) = 0;
};

} // namespace zentor
