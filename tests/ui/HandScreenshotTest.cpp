// Screenshots follow.
