// Pixel probes follow.
