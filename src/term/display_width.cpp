// Placeholder: this translation unit is filled in by its owner.
