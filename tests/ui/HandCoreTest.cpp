// The core test follows.
