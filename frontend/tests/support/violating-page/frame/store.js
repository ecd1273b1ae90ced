// The frame loading a page on demand.
import Note from '../components/Note.vue';

export const useTaskStore = () => ({ text: 'store', note: Note });
export const openPage = () => import('../views/page.js');
