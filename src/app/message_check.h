// The start-up check of the messages the lists can choose, so that a message that would end the
// program at a blocked call is named before any caller is blocked.
#ifndef RINGWARD_MESSAGE_CHECK_H
#define RINGWARD_MESSAGE_CHECK_H

// Once the line is open, and after the lists are reloaded: reads each message the lists can
// choose (the two standard ones and each block entry's own, each name once) as the player reads
// it, and asks the line's wave-out device, with the wave mapper's help, whether it plays the
// format, as a call asks it. Makes one report for each message that is missing or would be
// refused, and goes on.
void CheckMessageFiles(void);

#endif
