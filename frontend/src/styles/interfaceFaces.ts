// The interface faces ship with the studio, so the first paint waits on no other site and the studio
// keeps its look offline. Each sheet declares the face per script with its character range, so a
// browser fetches only the files its text needs. Outfit comes in the weights the interface uses. The
// arcade text is set in the video's own arcade face, declared with the lettering faces (faces.css).
import '@fontsource/outfit/400.css';
import '@fontsource/outfit/500.css';
import '@fontsource/outfit/600.css';
import '@fontsource/outfit/700.css';
import '@fontsource/outfit/900.css';
import '@fontsource/righteous/400.css';
