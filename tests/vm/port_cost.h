/* The cost of one data-register write in the virtual PC (vm_drive cost PORT). */
#ifndef PORT_COST_H
#define PORT_COST_H

/* Prints the mean cost of outb at port, of PPWDATA, and of outb after ppdev. */
void measure_costs(unsigned short port);

#endif
