// Placeholder: the Windows backend is being written.
