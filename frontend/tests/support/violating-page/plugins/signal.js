import { useTaskStore } from '../frame/store.js';

export const signal = () => useTaskStore().text;
