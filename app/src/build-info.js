// What the build knows about itself. scripts/build-app writes the assembled
// page's copy with the CMake project version and the list of files the
// offline worker keeps; this copy stands for an unbuilt tree.

export const version = 'dev';
export const files = [];
