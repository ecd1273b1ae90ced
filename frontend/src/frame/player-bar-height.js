// How much of the window's bottom the music player bar takes: its height while it shows, else 0. The
// bar measures itself; what floats at the bottom of the window stands above it.
import { ref } from 'vue';

export const playerBarHeight = ref(0);
