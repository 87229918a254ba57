// A cap on a message that may come any number of times, so that a flood of it cannot
// bury the rest: the first limit are told, the next one is a line saying that further
// ones go untold, and nothing is said after it.
#ifndef ZEB_DIAG_CAP_H
#define ZEB_DIAG_CAP_H

// What to do with one message under a cap.
enum cap_turn {
    cap_tell,     // tell it as usual
    cap_further,  // say instead that further ones go untold
    cap_silent,   // say nothing
};

// The turn of a message that comes after told others of its kind, at most limit of
// them told.
inline cap_turn cap_turn_after(int told, int limit)
{
    return told < limit ? cap_tell : told == limit ? cap_further : cap_silent;
}

// How many of one message the programs tell, where a line, a record, a statement or a
// dump may give it again and again.
const int flood_limit = 100;

// The count of one kind of message, kept by the cap itself: next() counts one and says
// what to do with it. The count stops once the messages fall silent, so that it never
// overflows, however many come.
struct message_cap {
    int limit;
    int told = 0;

    cap_turn next()
    {
        cap_turn turn = cap_turn_after(told, limit);
        told += turn != cap_silent;
        return turn;
    }
};

#endif
